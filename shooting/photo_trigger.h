// The remote trigger: the calling program writes PHOTO=1 into SET.ini, and
// the station takes one photograph and ends.
#pragma once

#include <memory>
#include <thread>

class CTestPixolancerDlg;
class QFileSystemWatcher;

class PhotoTrigger {
public:
    // Starts the polling thread. GUI thread, after PHOTO was reset to "0".
    explicit PhotoTrigger(CTestPixolancerDlg* dialog);
    // Stops and joins the polling thread. The thread never waits for the GUI
    // thread in a way this could block, so the GUI thread may destroy it at
    // any time, even from inside the remote shot's own close.
    ~PhotoTrigger();

    PhotoTrigger(const PhotoTrigger&) = delete;
    PhotoTrigger& operator=(const PhotoTrigger&) = delete;

    // What the polling thread waits on; shared with the GUI-thread steps.
    struct Wake;

private:
    std::shared_ptr<Wake> m_wake;
    // Wakes the thread as soon as SET.ini changes; lives on the GUI thread.
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::thread m_thread;
};

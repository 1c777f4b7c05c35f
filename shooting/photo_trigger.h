// The remote trigger: the calling program writes PHOTO=1 into SET.ini, and
// the station takes one photograph and ends.
#pragma once

#include <memory>
#include <thread>

class CTestPixolancerDlg;
class SetIniWatch;

class PhotoTrigger {
public:
    // Starts the polling thread. GUI thread, after a stale trigger was
    // cleared (ClearStaleTrigger).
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
    std::thread m_thread;
};

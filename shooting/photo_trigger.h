// The remote trigger: watches PHOTO in SET.ini and takes one photograph
// for the calling program.
#pragma once

class CTestPixolancerDlg;

class PhotoTrigger {
public:
    explicit PhotoTrigger(CTestPixolancerDlg* dialog);
    ~PhotoTrigger();
};

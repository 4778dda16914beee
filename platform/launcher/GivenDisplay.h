// The display a run was given (DISPLAY set by its caller): whether an X server answers on it,
// asked before the run joins the session, through the X client library Wine's own X11 driver
// uses, so that the caller's Xauthority counts as it will for Wine. A display that no server
// holds, or one that refuses this user, would show Wine's windows nowhere: the run would be
// told as done while its dialogs never appeared.
#pragma once

#include <string>

namespace ov::launcher {

// True when an X server answers on display within seconds. False with why (words), or with
// why empty when the run was told to stop meanwhile. True too when the system has no X client
// library to ask with: there is nothing to tell then.
bool DisplayAnswers(const std::string& display, double seconds, std::string* why);

}  // namespace ov::launcher

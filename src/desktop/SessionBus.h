#pragma once

// The session's message bus. Where a session has none, libraries that want one (the
// toolkit's accessibility and theme, GIO, QtDBus) start one of their own on an X display,
// and that bus outlives the program: so this program never lets them.

// True when the session has a bus: its address is in the environment, or its socket is in
// the user's runtime folder. Read once, before NeverLaunchSessionBus changes anything.
bool SessionBusPresent();

// Where the session has no bus, points every library in this process (and its children)
// at an address that fails at once instead of launching a bus. Call before the
// application object is made.
void NeverLaunchSessionBus();

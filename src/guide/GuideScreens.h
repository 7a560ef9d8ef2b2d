#pragma once

// Makes the game guide's screens known to ScreenRegistry by their class names, so that the
// home screen and other screens open them by name. Called once at start-up (and by tests).
void registerGuideScreens();

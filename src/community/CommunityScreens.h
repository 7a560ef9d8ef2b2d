#pragma once

// Makes the community screens (sign-in calendar, friends, chat, gifts) available by name
// through ScreenRegistry, so the home screen and scripts open them without a header of
// theirs. Called once at start-up (and by tests); calling it again does no harm.
void registerCommunityScreens();

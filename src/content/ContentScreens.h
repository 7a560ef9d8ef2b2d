#pragma once

// Makes the news, activity and café screens available by name through ScreenRegistry, so
// the home screen opens them without a header of theirs. Called once at start-up (and by
// tests); calling it again does no harm.
void registerContentScreens();

#pragma once

class QThreadPool;

// A pool of one worker thread, for work that runs one piece at a time off the main thread
// and off Qt's global pool (which also serves the raster painter, so it must never wait
// behind long work). Work still running when the application ends is waited for, so nothing
// is posted to an application that is gone. Each call makes a pool of its own; callers keep
// theirs for the life of the process.
QThreadPool *newSerialPool();

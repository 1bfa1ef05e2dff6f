// The services' side of the process's worker pool (base/UThreadPool.h): its start and
// bounded stop with the application services, the hand-over of the exceptions of its
// jobs to the interface thread, and ParallelFor.
#pragma once

#include "services/UFutures.h"

#include <functional>

namespace qvb {

/// Creates the process's pool (WorkerPool) if needed and routes every exception that a
/// job lets go to the interface thread, where it reaches the application's exception
/// handler (HandleWorkerException), most recent first.
void StartWorkerPool();

/// Stops the pool: jobs not started are dropped, running ones get at most
/// TWorkerThreadPool::kShutdownBound (500 ms) to end. Exceptions raised meanwhile are
/// logged, not shown. Returns true when every worker has ended.
bool StopWorkerPool();

/// Runs `workUnit(i)` for every i in first..last (nothing when last < first) on the
/// worker pool, the calling thread taking part, and returns true when all have run.
/// After `timeOutMS` (kInfinite: no limit) no further index is started and false is
/// returned once the calls already running have ended, so nothing `workUnit` refers to
/// is used after the return. An exception of a call does not stop the others; the first
/// one is raised here once they have ended.
bool ParallelFor(int first, int last, const std::function<void(int)> &workUnit,
                 int timeOutMS = kInfinite);

} // namespace qvb

// The one worker pool of both programs: items of a list done on several
// threads, each thread taking the next item not yet taken, with what the
// items say and what is done with their results put back in list order, so
// that a run prints what it would print on one thread.
#ifndef TJ_CORE_WORKER_POOL_H
#define TJ_CORE_WORKER_POOL_H

#include <cstddef>
#include <cstdio>
#include <functional>

#include "progress.h"

namespace tj {

/// Does one item: work(worker, index, messages). worker (below the threads
/// of the run) tells one thread's own state apart from another's; what the
/// item has to say goes to messages. Returns false to end the run at this
/// item.
using ItemWork =
    std::function<bool(unsigned worker, std::size_t index, std::FILE* messages)>;

/// What is done with a finished item, in list order: inOrder(index).
using InOrder = std::function<void(std::size_t index)>;

/// Does the items 0 .. count-1 on up to threads threads (never more than
/// there are items; on the calling thread when one), each thread taking the
/// next index not yet taken. As soon as every item before it is done, what
/// an item wrote to its messages is written to err, followed by
/// inOrder(index); both happen one item at a time, in index order.
///
/// An item whose work returns false ends the run there: no item after it
/// is begun, and of those after it already begun neither the messages are
/// written nor inOrder called; the items up to it and it itself are
/// finished as usual. The run then ends where it would on one thread.
///
/// An exception thrown by an item's work or inOrder ends the run as false
/// does, and is thrown again here, on the calling thread, once every thread
/// has stopped.
///
/// With a progress line, the line is taken off before an item's messages are
/// written (inOrder advances it).
void inListOrder(std::size_t count, unsigned threads, std::FILE* err,
                 const ItemWork& work, const InOrder& inOrder = {},
                 Progress* progress = nullptr);

}  // namespace tj

#endif

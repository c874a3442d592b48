// SPDX-License-Identifier: MIT
#pragma once
// Runs that are to start together: each arrives once it is ready (its
// process made, say) and waits until all have, and then they go at once.

#include <condition_variable>
#include <mutex>

#include "support/scratch.h"

namespace lumeko_test {

class StartingLine {
public:
    explicit StartingLine(int runs) : waiting_(runs) {}
    // False if the others never got there.
    bool arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) ready_.notify_all();
        return ready_.wait_for(lock, kGenerousWait, [this] { return waiting_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    int waiting_;
};

}  // namespace lumeko_test

// Horizontal bands of a page worked on parallel threads.
#pragma once

#include <pthread.h>

namespace binarization {

constexpr int kMaxBands = 4;

struct Band {
    int first;     // first row the band reads (own rows widened by the overlap)
    int rows;      // rows it reads
    int ownFirst;  // first row it writes
    int ownRows;   // rows it writes
};

// Band i of n over `height` rows: own rows from i x (height / n), the last
// band taking the remainder; the read rows are widened by `overlap` on the
// inner sides (none with one band) and kept on the page.
Band PlanBand(int height, int n, int i, int overlap);

// Worker threads of a stage: min(online processors, 4), limited to `limit`
// (at least 1) unless `ignoreLimit`.
int BandThreads(bool ignoreLimit, int limit);

// Runs body(&blocks[i]) for the n bands (n from 1 to kMaxBands), one thread
// each, started in band order and joined in the same order; one band runs on
// the calling thread. A band whose thread cannot be started runs on the
// calling thread; only started threads are joined.
template <typename Block>
void RunBandBodies(int n, void* (*body)(void*), Block* blocks) {
    pthread_t threads[kMaxBands];
    bool started[kMaxBands] = {};
    if (n < 1) n = 1;
    if (n > kMaxBands) n = kMaxBands;
    for (int i = 0; i < n; ++i) started[i] = n > 1 && pthread_create(&threads[i], nullptr, body, &blocks[i]) == 0;
    for (int i = 0; i < n; ++i) {
        if (!started[i]) body(&blocks[i]);
    }
    for (int i = 0; i < n; ++i) {
        if (started[i]) pthread_join(threads[i], nullptr);
    }
}

// Runs work(i) for the n bands as RunBandBodies does; results[i] receives
// band i's result.
template <typename Work>
void RunBands(int n, Work& work, int* results) {
    struct Task {
        Work* work;
        int index;
        int result;
    };
    Task tasks[kMaxBands];
    if (n < 1) n = 1;
    if (n > kMaxBands) n = kMaxBands;
    for (int i = 0; i < n; ++i) tasks[i] = Task{&work, i, 0};
    RunBandBodies(n, [](void* p) -> void* {
        Task* task = static_cast<Task*>(p);
        task->result = (*task->work)(task->index);
        return nullptr;
    }, tasks);
    for (int i = 0; i < n; ++i) results[i] = tasks[i].result;
}

// 0 when every band returned 0, else -1.
inline int AllBandsDone(const int* results, int n) {
    for (int i = 0; i < n; ++i)
        if (results[i] != 0) return -1;
    return 0;
}

}  // namespace binarization

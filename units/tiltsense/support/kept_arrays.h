// Working arrays kept from one page to the next. A page's arrays are
// megabytes: freed, glibc hands them back to the kernel, and the next page
// pays a fault and a clear per 4 KiB it touches again. A kept array is left
// as its last user left it, just as new[] leaves an array undefined, so its
// users write before they read, as they did.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace tiltsense {

// An array of a trivial type that keeps its storage for any later request it
// holds.
template <typename T>
class KeptArray {
public:
    // At least n elements, contents undefined; null without memory.
    T* Reserve(std::size_t n) {
        return Grow(n, [](std::size_t m) { return new (std::nothrow) T[m]; });
    }

    // The same, throwing std::bad_alloc without memory.
    T* Hold(std::size_t n) {
        return Grow(n, [](std::size_t m) { return new T[m]; });
    }

private:
    // The old storage goes before the new is made, so the two never add up.
    template <typename MakeArray>
    T* Grow(std::size_t n, MakeArray make) {
        if (n > capacity_ || !data_) {
            data_.reset();
            capacity_ = 0;
            data_.reset(make(n > 0 ? n : 1));
            if (!data_) return nullptr;
            capacity_ = n;
        }
        return data_.get();
    }

    std::unique_ptr<T[]> data_;
    std::size_t capacity_ = 0;
};

// One set of `Arrays` per kind, lent to one user at a time: a user who finds
// it lent out (two detections at once) gets a set of its own, dropped after.
template <typename Arrays>
class BorrowedArrays {
public:
    BorrowedArrays() : arrays_(Kept().Take()) {}
    ~BorrowedArrays() { Kept().Give(std::move(arrays_)); }
    BorrowedArrays(const BorrowedArrays&) = delete;
    BorrowedArrays& operator=(const BorrowedArrays&) = delete;

    // False without memory for the set itself.
    explicit operator bool() const { return arrays_ != nullptr; }
    Arrays& operator*() const { return *arrays_; }
    Arrays* operator->() const { return arrays_.get(); }

    // Frees the kept set (a set lent out stays with its user).
    static void DropKept() { Kept().Drop(); }

private:
    class Slot {
    public:
        std::unique_ptr<Arrays> Take() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (kept_) return std::move(kept_);
            }
            return std::unique_ptr<Arrays>(new (std::nothrow) Arrays());
        }
        void Give(std::unique_ptr<Arrays> arrays) {
            if (!arrays) return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (!kept_) kept_ = std::move(arrays);
        }
        void Drop() {
            std::unique_ptr<Arrays> dropped;
            std::lock_guard<std::mutex> lock(mutex_);
            dropped = std::move(kept_);
        }

    private:
        std::mutex mutex_;
        std::unique_ptr<Arrays> kept_;
    };

    static Slot& Kept() {
        static Slot slot;
        return slot;
    }

    std::unique_ptr<Arrays> arrays_;
};

}  // namespace tiltsense

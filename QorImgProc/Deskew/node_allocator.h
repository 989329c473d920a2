// The allocator of the engine's edge and point lists. A page's edge stages
// make and drop tens of thousands of list nodes, each a trip through malloc
// and free otherwise: freed nodes are kept on a list of this thread's, up to
// a bound, and handed out again. Sanitizer builds go straight to the heap,
// so that a node used after it was freed is still caught.
#pragma once

#include <stddef.h>

#include <new>

namespace deskew {

template <size_t kBytes>
class NodeCache {
 public:
  static void* Take() {
#if !defined(__SANITIZE_ADDRESS__)
    Kept& kept = Local();
    if (Free* f = kept.head) {
      kept.head = f->next;
      --kept.count;
      return f;
    }
#endif
    return ::operator new(kBytes);
  }

  static void Give(void* p) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
    Kept& kept = Local();
    if (kept.count < kMaxKept) {
      kept.head = new (p) Free{kept.head};
      ++kept.count;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  static constexpr size_t kMaxKept = size_t{1} << 16;  // 2 MB of 32-byte nodes

  struct Free {
    Free* next;
  };
  static_assert(kBytes >= sizeof(Free), "a kept node holds the link to the next");

  struct Kept {
    Free* head = nullptr;
    size_t count = 0;
    ~Kept() {
      while (head != nullptr) {
        Free* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
  };

  static Kept& Local() {
    static thread_local Kept kept;
    return kept;
  }
};

// Single nodes through the cache of their size, anything else from the heap.
template <typename T>
struct NodeAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "operator new's alignment serves every node");

  NodeAllocator() noexcept = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(NodeCache<sizeof(T)>::Take());
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1) return NodeCache<sizeof(T)>::Give(p);
    ::operator delete(p);
  }
};

template <typename T, typename U>
bool operator==(const NodeAllocator<T>&, const NodeAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const NodeAllocator<T>&, const NodeAllocator<U>&) noexcept {
  return false;
}

}  // namespace deskew

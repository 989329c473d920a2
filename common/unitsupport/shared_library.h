// Run-time loading of the project's libraries by absolute path.
#pragma once

namespace unitsupport {

// dlopen with the given flags; RTLD_DEEPBIND is dropped in sanitizer builds,
// whose runtime refuses it. Null when the library cannot be loaded.
void* OpenSharedLibrary(const char* path, int flags);

// Owns a dlopen handle.
class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;

    void* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    void Close();
    void* Release() {
        void* h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void* handle_ = nullptr;
};

}  // namespace unitsupport

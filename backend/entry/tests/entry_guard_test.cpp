/*
 * Checks that the entry_guard wrappers turn a thrown exception into a status or a fallback value,
 * and hand an ordinary result through unchanged.
 */
#include "entry_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

// One throw and the status it must become; raise is a plain function pointer, so the lambdas in
// the table cannot capture.
struct ThrowCase {
    const char* name;
    void (*raise)();
    SANE_Status expected;
};

TEST(EntryGuard, NoExceptionCrossesIntoTheFrontEnd) {
    const ThrowCase cases[] = {
        {"allocation failure", [] { throw std::bad_alloc(); }, SANE_STATUS_NO_MEM},
        {"array length", [] { throw std::bad_array_new_length(); }, SANE_STATUS_NO_MEM},
        {"standard exception", [] { throw std::runtime_error("broken"); }, SANE_STATUS_IO_ERROR},
        {"anything else", [] { throw 42; }, SANE_STATUS_IO_ERROR},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry_guard::Status("test", [&]() -> SANE_Status {
                      c.raise();
                      return SANE_STATUS_GOOD;
                  }),
                  c.expected);
        // Void returns nothing to compare, so the flag proves that the body ran up to the throw.
        bool reached = false;
        entry_guard::Void("test", [&] {
            reached = true;
            c.raise();
        });
        EXPECT_TRUE(reached);
    }
}

TEST(EntryGuard, ResultsPassThrough) {
    EXPECT_EQ(entry_guard::Status("test", [] { return SANE_STATUS_JAMMED; }), SANE_STATUS_JAMMED);
    const char* text = "x";
    EXPECT_EQ(entry_guard::Run<const char*>("test", nullptr, nullptr, [&] { return text; }), text);
    // An allocation failure selects the second argument; std::string makes this a comparison of
    // text, not of pointers.
    EXPECT_EQ(entry_guard::Run<const char*>("test", "no memory", nullptr,
                                            []() -> const char* { throw std::bad_alloc(); }),
              std::string("no memory"));
}

}  // namespace

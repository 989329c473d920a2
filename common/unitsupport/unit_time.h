// Time stamps of the unit log and the units' timing.
#pragma once

#include <cstddef>

namespace unitsupport {

// Size of a "%04d%02d%02d %02d:%02d:%02d" stamp with its terminator.
constexpr std::size_t kLocaleTimeSize = 18;

// Writes the local time as "YYYYMMDD hh:mm:ss" (17 characters).
void getLocaleTime(char (&destination)[kLocaleTimeSize]);

// Milliseconds of a steady clock; only differences mean anything.
unsigned GetTimeCounter();

}  // namespace unitsupport

/*
 * Works out sheet timing from a sheets-per-minute rate: Pick sets sheet_ready_, StartTransport
 * waits for it and sets feeder_free_, which holds back the next Pick, and DataDue spreads a
 * sheet's data evenly over its transport.
 */
#include "dravosim/feeder_pace.h"

#include <algorithm>

namespace dravosim {

FeederPace::FeederPace(double sheets_per_minute) {
  if (sheets_per_minute <= 0) return;
  sheet_time_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(60.0 / sheets_per_minute));
  // At 60 sheets a minute a sheet takes 1 s, split into 250 ms and 750 ms; subtracting keeps the
  // sum exact after rounding.
  pick_time_ = sheet_time_ / 4;
  transport_time_ = sheet_time_ - pick_time_;
}

FeederPace::Clock::time_point FeederPace::Pick(Clock::time_point asked) {
  if (!paced()) return asked;
  const bool passed = feeder_free_ != Clock::time_point{};
  idle_before_pick_ = passed && asked > feeder_free_ ? asked - feeder_free_ : Clock::duration{0};
  sheet_ready_ = std::max(asked, feeder_free_) + pick_time_;
  return sheet_ready_;
}

FeederPace::Clock::time_point FeederPace::StartTransport(Clock::time_point start) {
  if (!paced()) return start;
  transport_start_ = std::max(start, sheet_ready_);
  feeder_free_ = transport_start_ + transport_time_;
  return feeder_free_;
}

FeederPace::Clock::time_point FeederPace::DataDue(std::size_t done, std::size_t total) const {
  if (!paced() || total == 0) return transport_start_;
  const double share = double(std::min(done, total)) / double(total);
  return transport_start_ + std::chrono::duration_cast<Clock::duration>(transport_time_ * share);
}

}  // namespace dravosim

// The pace of a feeder that takes time per sheet (scenario key
// sheets_per_minute). Each sheet takes 60/N seconds: the first quarter to
// pick it and bring it to the sensors, the rest to carry it past them, while
// its sides' data comes in step with the paper. The next sheet is picked
// once the last one has passed. Unpaced (the default), everything is due at
// once.
#pragma once

#include <chrono>
#include <cstddef>

namespace dravosim {

class FeederPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FeederPace(double sheets_per_minute = 0);

  bool paced() const { return sheet_time_.count() > 0; }
  // A sheet asked for at `asked`: when it lies at the sensors.
  Clock::time_point Pick(Clock::time_point asked);
  // How long the feeder stood idle before the last Pick: from the passing of
  // the sheet before to the request (zero for the first sheet, or a sheet
  // asked for while the one before was still passing).
  Clock::duration IdleBeforePick() const { return idle_before_pick_; }
  // The sheet at the sensors starts past them at `start` (not before it lies
  // there); its sides' data comes until the returned time.
  Clock::time_point StartTransport(Clock::time_point start);
  // When the first `done` of a side's `total` bytes have come.
  Clock::time_point DataDue(std::size_t done, std::size_t total) const;

 private:
  Clock::duration sheet_time_{0};
  Clock::duration pick_time_{0};
  Clock::duration transport_time_{0};
  Clock::time_point feeder_free_{};      // the last sheet has passed the sensors
  Clock::time_point sheet_ready_{};      // the picked sheet lies at the sensors
  Clock::time_point transport_start_{};  // the scanned sheet started past them
  Clock::duration idle_before_pick_{0};
};

}  // namespace dravosim

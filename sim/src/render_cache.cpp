#include "render_cache.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include <opencv2/core.hpp>

#include "dravosim/page_source.h"

namespace dravosim {
namespace {

// Everything a rendered side depends on. The window id is left out: a
// front and a back window with equal settings render a source alike.
struct RenderKey {
  SideSource::Kind kind;
  std::string path, parameters;
  int dpi, margin_lines;
  uint16_t x_resolution, y_resolution;
  uint32_t upper_left_x, upper_left_y, width, length, page_width, page_length;
  uint8_t threshold, composition, background;
  bool jpeg, crop, half_turn, white_backing;
  double shadow_mm;
  uint8_t shadow_level;
  bool shadow_outline;
  double skew_deg;
  SideSource::Kind other_kind;  // what sizes a blank side
  std::string other_path, other_parameters;

  auto Tied() const {
    return std::tie(kind, path, parameters, dpi, margin_lines, x_resolution, y_resolution, upper_left_x,
                    upper_left_y, width, length, page_width, page_length, threshold, composition, background, jpeg,
                    crop, half_turn, white_backing, shadow_mm, shadow_level, shadow_outline, skew_deg, other_kind,
                    other_path, other_parameters);
  }
  bool operator==(const RenderKey& other) const { return Tied() == other.Tied(); }
};

// A 300 dpi colour A4 side is 26 MB raw, about 1 MB as JPEG: the last four
// sides always, and more while they hold little, so that a stack of a dozen
// different JPEG sides repeated is rendered once, without holding much
// memory for raw ones.
constexpr std::size_t kEntries = 4;
constexpr std::size_t kMoreEntries = 32;
constexpr std::size_t kBytes = std::size_t{128} << 20;

std::mutex g_mutex;
std::deque<std::pair<RenderKey, RenderedSide>> g_entries;  // newest first

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Each side's preparation notes "render" or "cached" (NoteTiming).
void NoteTime(bool cached, std::chrono::steady_clock::time_point start, double start_cpu_ms) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  NoteTiming(cached ? "cached" : "render", ms, ThreadCpuMs() - start_cpu_ms);
}

// Blank paper the size of the sheet's other side; empty when that side has
// no image either.
cv::Mat BlankSheetLike(const SideSource& other_side, int dpi) {
  const cv::Mat other = LoadSide(other_side, dpi);
  if (other.empty()) return cv::Mat();
  return cv::Mat(other.size(), CV_8UC3, cv::Scalar::all(255));
}

}  // namespace

void NoteTiming(const char* kind, double ms, double cpu_ms) {
  const char* path = std::getenv("DRAVO_SIM_TIMING");
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[80];
  const int n = std::snprintf(line, sizeof line, "%s %.3f %.3f\n", kind, ms, cpu_ms);
  if (n > 0 && write(fd, line, std::size_t(n)) < 0) {
    // Timing is best effort.
  }
  close(fd);
}

RenderedSide RenderSideCached(const SideSource& source, int dpi, const Window& w, uint8_t background, bool jpeg,
                              bool crop_to_paper, int margin_lines, bool half_turn,
                              const std::optional<BackingShadow>& white_backing, double skew_deg,
                              const SideSource* other_side) {
  const BackingShadow shadow = white_backing.value_or(BackingShadow{});
  const SideSource none;
  const SideSource& sizer = source.kind == SideSource::Kind::kNone && other_side ? *other_side : none;
  const RenderKey key{source.kind,     source.path,    source.parameters, dpi,
                      margin_lines,    w.x_resolution, w.y_resolution,    w.upper_left_x,
                      w.upper_left_y,  w.width,        w.length,          w.page_width,
                      w.page_length,   w.threshold,    w.composition,     background,
                      jpeg,            crop_to_paper,  half_turn,         white_backing.has_value(),
                      shadow.width_mm, shadow.level,   shadow.outline,    skew_deg,
                      sizer.kind,      sizer.path,     sizer.parameters};
  const auto start = std::chrono::steady_clock::now();
  const double start_cpu_ms = ThreadCpuMs();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& entry : g_entries) {
      if (entry.first == key) {
        RenderedSide copy = entry.second;
        NoteTime(true, start, start_cpu_ms);
        return copy;
      }
    }
  }
  cv::Mat page = LoadSide(source, dpi);
  if (page.empty()) page = BlankSheetLike(sizer, dpi);
  if (half_turn) cv::rotate(page, page, cv::ROTATE_180);
  RenderedSide rendered =
      RenderSide(page, dpi, w, background, jpeg, crop_to_paper, margin_lines, white_backing, skew_deg);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.emplace_front(key, rendered);
    std::size_t bytes = 0;
    for (const auto& entry : g_entries) bytes += entry.second.bytes.size();
    while (g_entries.size() > kEntries && (g_entries.size() > kMoreEntries || bytes > kBytes)) {
      bytes -= g_entries.back().second.bytes.size();
      g_entries.pop_back();
    }
  }
  NoteTime(false, start, start_cpu_ms);
  return rendered;
}

void ClearRenderCache() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.clear();
}

}  // namespace dravosim

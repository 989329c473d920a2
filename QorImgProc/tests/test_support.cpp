/*
 * Provides file helpers and an engine table whose entries only record their arguments.
 * Constructing RecordingEngines saves the live table and installs lambdas; each one notes its
 * pointers in g_last, and Record then copies the input and parameter bytes, runs the optional
 * action and returns the preset result. The destructor puts the saved table back. All of this
 * state is global to the file, so only one recorder may exist at a time.
 */
#include "test_support.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qtest {

// Gives an empty string when the file cannot be opened, so a caller cannot tell that from an empty
// file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // Replaces existing content. The temporary stream closes at the end of the statement, so the
  // text can be read back on return.
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, and names starting with a dot are skipped.
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  // readdir promises no order, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// There is a single slot: a second recorder built while one is alive would save the recording
// entries as if they were the real ones.
keztctl::KeztEngines g_saved;

Call g_last;
int g_result = 0;
std::function<void()> g_action;

// N is the number of input images. With 2, in must point to an array of two, because in[1] is read
// as well.
template <size_t N>
int Record(const char* entry, const KEZT_S_IMAGEINFO_EX* in, const void* param, size_t paramSize) {
  (void)N;
  g_last.entry = entry;
  g_last.in = in;
  // Copied by value, since the dispatcher's image record may be gone by the time the test looks;
  // the stored pointers are good only for comparing.
  if (in != nullptr) {
    g_last.inCopy[0] = in[0];
    if (N == 2) g_last.inCopy[1] = in[1];
  }
  g_last.paramPtr = const_cast<void*>(param);
  if (param != nullptr)
    g_last.param.assign(static_cast<const uint8_t*>(param), static_cast<const uint8_t*>(param) + paramSize);
  // Counted before the action runs, so a call whose action throws still shows. The result is read
  // after it, so an action may change the answer.
  ++g_last.count;
  if (g_action) g_action();
  return g_result;
}

using keztctl::ImageEx;
using keztctl::Layout;

}  // namespace

RecordingEngines::RecordingEngines(int result) {
  g_saved = keztctl::Engines();
  g_last = Call{};
  g_result = result;
  g_action = nullptr;
  keztctl::KeztEngines& e = keztctl::Engines();
  // The lambdas capture nothing and reach the recorder through the file's globals. The mode is
  // copied through its pointer, so the caller must pass one.
  e.DCMExec = [](KEZT_S_IP_MODE* m, const ImageEx* in, void* p, ImageEx* out, void* r, void* u) {
    g_last.mode = *m; g_last.out = out; g_last.p4 = r; g_last.user = u;
    return Record<1>("DCMExec", in, p, sizeof(KEZT_DCM_S_INPARAM));
  };
  e.BPDExec = [](KEZT_S_IP_MODE* m, const ImageEx* in, void* p, ImageEx* out, void* r, void* u) {
    g_last.mode = *m; g_last.out = out; g_last.p4 = r; g_last.user = u;
    return Record<1>("BPDExec", in, p, sizeof(KEZT_BPD_S_INPARAM));
  };
  e.KeztCrp_CropAll = [](const ImageEx* in, KEZT_CRP_S_CRPALL* p, ImageEx* out, Layout* l, void* u, int* d) {
    g_last.out = out; g_last.p4 = l; g_last.user = u; g_last.detail = d;
    return Record<1>("KeztCrp_CropAll", in, p, sizeof *p);
  };
  e.KeztCrp_PunchHoleRemove = [](const ImageEx* in, KEZT_CRP_S_PHRMV* p, void* a, void*, void* u, int* d) {
    g_last.p4 = a; g_last.user = u; g_last.detail = d;
    return Record<1>("KeztCrp_PunchHoleRemove", in, p, sizeof *p);
  };
  e.KeztCrp_SpecifiedAreaCrop = [](const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* p, ImageEx* out, void* a,
                                   void* u) {
    g_last.out = out; g_last.p4 = a; g_last.user = u;
    return Record<1>("KeztCrp_SpecifiedAreaCrop", in, p, sizeof *p);
  };
  e.KeztCrp_DupCropAll = [](const ImageEx* in, _KEZT_CRP_S_DUPCRPALL* p, ImageEx* out, Layout* l, void* u,
                            int* d) {
    g_last.out = out; g_last.p4 = l; g_last.user = u; g_last.detail = d;
    return Record<2>("KeztCrp_DupCropAll", in, p, sizeof *p);
  };
  e.KeztCrp_DupPunchHoleRemove = [](const ImageEx* in, _KEZT_CRP_S_DUPPHRMV* p, void* a, void*, void* u) {
    g_last.p4 = a; g_last.user = u;
    return Record<2>("KeztCrp_DupPunchHoleRemove", in, p, sizeof *p);
  };
  // The size 0 leaves param empty for this entry; only the pointer to the record is kept.
  e.KeztCrp_AZQK = [](const ImageEx* in, const KEZT_CRP_S_AZQK* p) { return Record<1>("KeztCrp_AZQK", in, p, 0); };
  e.KeztCrp_CropAll2 = [](const ImageEx* in, KEZT_CRP_S_CRPALL2* p, ImageEx* out, Layout* l, void* u, int* d) {
    g_last.out = out; g_last.p4 = l; g_last.user = u; g_last.detail = d;
    return Record<1>("KeztCrp_CropAll2", in, p, sizeof *p);
  };
  e.KeztCrp_DupCropAll2 = [](const ImageEx* in, _KEZT_CRP_S_DUPCRPALL2* p, ImageEx* out, Layout* l, void* u,
                             int* d, int* holeStatus) {
    // Here extra is 1 when a hole status pointer was passed and 0 when it was null.
    g_last.out = out; g_last.p4 = l; g_last.user = u; g_last.detail = d; g_last.extra = holeStatus != nullptr;
    return Record<2>("KeztCrp_DupCropAll2", in, p, sizeof *p);
  };
  e.KeztCrpWB_CropAll = [](const ImageEx* in, KEZT_CRPWB_S_CRPALL* p, ImageEx* out, Layout* l, void* u, void*,
                           int extra) {
    g_last.out = out; g_last.p4 = l; g_last.user = u; g_last.extra = extra;
    return Record<1>("KeztCrpWB_CropAll", in, p, sizeof *p);
  };
  e.KeztCrpWB_SpecifiedAreaCrop = [](const ImageEx* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* p, ImageEx* out,
                                     Layout* a, void* u) {
    g_last.out = out; g_last.p4 = a; g_last.user = u;
    return Record<1>("KeztCrpWB_SpecifiedAreaCrop", in, p, sizeof *p);
  };
  e.KeztCrpWB_CropAll2 = [](const ImageEx* in, const KEZT_CRPWB_S_CRPALL* p, ImageEx* out, void* unused,
                            void* u, int edgeOffset, int extra) {
    // A non-zero edgeOffset turns extra into -1, so a test that checks extra also checks that the
    // offset was 0.
    g_last.out = out; g_last.p4 = unused; g_last.user = u; g_last.extra = edgeOffset == 0 ? extra : -1;
    return Record<1>("KeztCrpWB_CropAll2", in, p, sizeof *p);
  };
}

// The recorded call is left alone and can still be read after the real table is back.
RecordingEngines::~RecordingEngines() {
  keztctl::Engines() = g_saved;
  g_action = nullptr;
}

Call& RecordingEngines::last() { return g_last; }
int& RecordingEngines::result() { return g_result; }
std::function<void()>& RecordingEngines::action() { return g_action; }

}  // namespace qtest

// kezt_InitSinCos and kezt_FreeSinCos: the library's sine and cosine tables,
// the gamma pattern and the alternate cropper binding.
#include <stdlib.h>

#include "Deskew/sincos_tables.h"
#include "KeztCrp/alt_cropper_binding.h"
#include "KeztCrp/sincos_table.h"
#include "kezt_exports.h"
#include "transfer_tables.h"

namespace keztctl {
namespace {

void FreeTable(_SINCOS*& table) {
  free(table);
  table = nullptr;
}

int InitSinCos() {
  // A repeated start rebuilds instead of leaking the earlier tables.
  FreeTable(keztcrp::gpSinCos);
  FreeTable(deskew::gpSinCos_1);
  keztcrp::Hx5FuncExit(&keztcrp::g_phHx5CrpVDL);

  if (keztcrp::MakeSinCosTbl(&keztcrp::gpSinCos) == 0) return 0;
  if (deskew::MakeSinCosTbl() != 0) return 0;
  if (deskew::CreateSinCosTable() != 0) return 0;
  InitGammaPattern();
  // Without the alternate cropper the white-background crops use the
  // built-in one, so its absence is not reported.
  keztcrp::Hx5FuncInitN7744(&keztcrp::g_phHx5CrpVDL);
  return 1;
}

int FreeSinCos() {
  FreeTable(keztcrp::gpSinCos);
  FreeTable(deskew::gpSinCos_1);
  FreeTable(deskew::gSinCos);
  return keztcrp::Hx5FuncExit(&keztcrp::g_phHx5CrpVDL);
}

}  // namespace
}  // namespace keztctl

int32_t kezt_InitSinCos(void) {
  try {
    return keztctl::InitSinCos();
  } catch (...) {
    return 0;
  }
}

int32_t kezt_FreeSinCos(void) {
  try {
    return keztctl::FreeSinCos();
  } catch (...) {
    return 0;
  }
}

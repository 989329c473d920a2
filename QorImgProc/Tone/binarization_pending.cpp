// Stand-ins for the binarization layer, replaced when it lands.
#include "Tone/binarization.h"
#include "Tone/conv.h"

namespace kezttone {

int kezt_Binarization(KEZT_S_IMAGEINFO*, KEZT_S_BINARIZATION*, KEZT_S_IMAGEINFO*, void*) {
  return KEZT_C_ERR_NOTSUPPORT;
}

int kezt_Binarization2(KEZT_S_IMAGEINFO*, KEZT_S_BINARIZATIONEX*, KEZT_S_IMAGEINFO*, void*) {
  return KEZT_C_ERR_NOTSUPPORT;
}

int CConv::SelectEmphasize(KEZT_S_IMAGEINFO*, KEZT_S_SELECTEMPHA*, KEZT_S_IMAGEINFO*) {
  return KEZT_C_ERR_NOTSUPPORT;
}

}  // namespace kezttone

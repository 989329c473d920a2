/* Stand-ins of the libraries the backend loads: each build exports only the
   names its STANDIN_* definitions ask for. */
#include <stdint.h>

/* Keeps the names visible to a lookup even when the build hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))

#ifdef STANDIN_UNIT_FLAG
/* The build picks the value, so one source gives a unit whose start-up succeeded (nonzero) or
   failed (0). Without the definition the name is absent, which is a different failure for the
   loader. */
EXPORT uint8_t gInitialized = STANDIN_UNIT_FLAG;
#endif

/* The signature does not matter, because the loader tests compare addresses and do not call the
   entries. */
#define ENTRY(name) EXPORT int name(void) { return 0; }

#ifdef STANDIN_IMAGE_LIBRARY
ENTRY(kezt_control)
ENTRY(kezt_ImageFilter)
ENTRY(kezt_DropoutColorEx)
ENTRY(kezt_FreeSinCos)
ENTRY(Hx5JugWhitePaper)
ENTRY(Hx5GetBestDepth)
ENTRY(HX5CMUKI_recog)
ENTRY(DeskewAndCropping)
EXPORT int kezt_InitSinCos(void) { return 1; }
#ifndef STANDIN_NO_MERGE
/* Can be left out separately: the image library must still count as loaded without it. */
ENTRY(MergeImage)
#endif
#endif

#ifdef STANDIN_TILTSENSE
ENTRY(I3ipIpunitProcess_TiltSense)
#endif
#ifdef STANDIN_BACKSOFTEN
ENTRY(I3ipIpunitProcess_BGSmoothing)
#endif
#ifdef STANDIN_ROTATION
ENTRY(I3ipIpunitProcess_Split)
#endif
#ifdef STANDIN_MONOCLASSIC
ENTRY(kezt_ImageFilter)
ENTRY(I3ipIpunitProcess_MonoClassic)
#endif
#ifdef STANDIN_BINARIZATION
ENTRY(I3ipIpunitProcess_BinAuto)
#endif
#ifdef STANDIN_HUESENSE
ENTRY(I3ipIpunitProcess_HueSense)
#endif

#ifdef STANDIN_SECOND_BACKEND
ENTRY(sane_dravo2_init)
ENTRY(sane_dravo2_get_devices)
ENTRY(sane_dravo2_open)
ENTRY(sane_dravo2_get_option_descriptor)
ENTRY(sane_dravo2_control_option)
ENTRY(sane_dravo2_get_parameters)
ENTRY(sane_dravo2_start)
ENTRY(sane_dravo2_read)
ENTRY(sane_dravo2_cancel)
ENTRY(sane_dravo2_exit)
ENTRY(sane_dravo2_close)
ENTRY(sane_dravo2_set_io_mode)
ENTRY(sane_dravo2_get_select_fd)
#ifndef STANDIN_NO_STRSTATUS
ENTRY(sane_dravo2_strstatus)
#endif
#endif

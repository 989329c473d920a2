// The shared library is the core as a whole; its exports are the core's
// extern "C" entries, named in qorimgproc2.map.

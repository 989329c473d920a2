// The shared library is its static core; the model tables are built by the
// core's load-time initialisers.

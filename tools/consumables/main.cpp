/*
 * Runs the tool and passes its status on to exit.
 */
#include <cstdlib>

#include "consumables.h"

int main(int argc, char** argv) { std::exit(consumables::RunConsumables(argc, argv)); }

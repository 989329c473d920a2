// Which controller class drives a device type.
#pragma once

#include <cstdint>

enum class QorDevCtlClass {
    None,           // unknown device type: open fails
    SecondBackend,  // handed to the second backend, no controller here
    Qxzavrin,
    Qxzavrin5,
    Brandor3,
    Gorvane,
    TolvekME3,
    Ostrel,
    Nurvio,
    TolvekME3Quorvel,
    Fendri,
    QxZavrin6,
    Brandor4,
    Pellax,
    PellaxL,
    PellaxLEH,
};

QorDevCtlClass GetDevCtlClassByDevType(int32_t devType);

// Whether the class's pages go through the generic controller's page
// pipeline, which has no automatic colour detection, multi-image output,
// automatic rotation, punch-hole removal or colour cleanup.
bool RunsGenericPagePipeline(QorDevCtlClass cls);

// The class name, e.g. "QorDevCtlQxzavrin5"; "" for None and SecondBackend.
const char* GetDevCtlClassName(QorDevCtlClass cls);

// Where the catalogue's launchers enter the dispatcher: each catalogue file
// adds the registration of its effect numbers (and the fallback smoke, the
// model burst's squash drop) here. The program calls it once at start-up;
// the effect harness of the tests calls it too.
#pragma once

void Effect_RegisterCatalogue();

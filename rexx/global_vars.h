#pragma once
// GlobalVars: the process-wide store of named string variables that REXX code reaches
// through TavSetGlobalVar and TavGetGlobalVar. Names compare byte for byte; an empty
// value reads as no value. One lock around each operation.

void CreateGlobalVars();
void DestroyGlobalVars();

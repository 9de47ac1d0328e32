/* A stand-in for each speech synthesis library WebKitGTK links: loaded into the web processes in
 * place of the real ones (see silent_speech.cpp), it saves the memory of their voice tables. The
 * page never reaches them: speech synthesis is turned off in every web view of the program. Should
 * anything call them anyway, they answer "nothing": no voice, no sound, no language. */
#include "speech_functions.h"

#define ORVEX_SILENT_FUNCTION(name) \
  void* name(void) { return 0; }
ORVEX_SPEECH_FUNCTIONS(ORVEX_SILENT_FUNCTION)

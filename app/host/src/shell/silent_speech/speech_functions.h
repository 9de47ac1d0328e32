/* The functions WebKitGTK's web processes import from the speech synthesis libraries (flite). The
 * silent libraries define each of them (silent_speech.c), and start-up checks that the WebKit
 * installed imports no other (silent_speech.cpp). */
#define ORVEX_SPEECH_FUNCTIONS(X) \
  X(cmulex_init)                  \
  X(cst_wave_resample)            \
  X(delete_voice)                 \
  X(delete_wave)                  \
  X(flite_add_lang)               \
  X(flite_init)                   \
  X(flite_text_to_wave)           \
  X(register_cmu_us_awb)          \
  X(register_cmu_us_kal)          \
  X(register_cmu_us_rms)          \
  X(register_cmu_us_slt)          \
  X(usenglish_init)

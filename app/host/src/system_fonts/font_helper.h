/* The native helper behind the installed-font list: fontconfig's scalable
 * families as one JSON text [{"family","label","isMonospace"}, ...]. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A newly allocated NUL-terminated UTF-8 JSON text, or NULL when the family
 * list or the text cannot be produced. Release it with orvex_free_cstring. */
char* orvex_copy_system_fonts_json(void);

/* Releases a text of orvex_copy_system_fonts_json; NULL is ignored. */
void orvex_free_cstring(char* text);

#ifdef __cplusplus
}
#endif

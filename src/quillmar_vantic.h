/*
 * C interface of the Quillmar vantic core library.
 *
 * Text crosses this boundary as NUL-terminated UTF-8. Text passed in is borrowed for the call
 * only. Text returned is owned by the caller and must be released exactly once with
 * quillmar_vantic_free_cstring. Every entry point may be called from any thread.
 */
#ifndef QUILLMAR_VANTIC_H
#define QUILLMAR_VANTIC_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A callback from the core: receives a NUL-terminated UTF-8 text valid only during the call. */
typedef bool (*quillmar_vantic_text_callback)(const char* text);

/* Stores the application's version, sent when the client registers with the desktop app. */
void set_utility_version(const char* version);

/* Starts the core once; returns {"success":..,"error":..,"details":..} (caller frees). */
char* quillmar_vantic_init(void);

/* The core's in-memory log as a JSON array, oldest record first (caller frees). */
char* quillmar_vantic_export_logs_json(void);

/* Releases a text returned by the core. Null is ignored. */
void quillmar_vantic_free_cstring(char* text);

/* Stores the write-text callback (first registration wins). */
void register_write_text_callback(quillmar_vantic_text_callback callback);

/* Stores the utility-event callback (first registration wins). The core calls it on the one
 * thread that runs its channel to the desktop app, one event at a time and in the order the
 * events came: a callback that blocks holds up the channel until it returns. */
void register_utility_event_callback(quillmar_vantic_text_callback callback);

/* Queues one JSON message for encrypted sending; true when it was queued. */
bool utility_ws_send_message(const char* json);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMAR_VANTIC_H */

#pragma once

// Marks a text the screens show in the user's language. The core keeps it in
// English (the log's and the server's language); the UI translates it under
// `context` when it shows it. The translation tools read this macro as
// QT_TRANSLATE_NOOP.
#define KESTRO_TRANSLATABLE(context, text) text

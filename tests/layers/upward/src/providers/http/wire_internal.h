// Private to its folder: it may use curl in its declarations.
#include <curl/curl.h>

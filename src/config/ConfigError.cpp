/*
 * Builds the conversion error's message with the parsed text in single quotes.
 */
#include "config/ConfigError.h"

ConversionError::ConversionError(const std::string& parsedText)
    : ConfigError("'" + parsedText + "' is not a valid integer value"), parsedText_(parsedText)
{
}

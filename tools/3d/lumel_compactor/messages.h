#pragma once

#include <stdexcept>
#include <string>

/// Shows a line on the information log, without a header.
void outputMessage(const std::string &text);

/// Ends the run. Its text is the whole message.
class EStopped : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

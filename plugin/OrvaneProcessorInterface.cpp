/*
 * Defines the interface's virtual destructor out of line, with default behaviour.
 */
#include "plugin/OrvaneProcessorInterface.h"

namespace orvane
{

OrvaneProcessorInterface::~OrvaneProcessorInterface() = default;
} // namespace orvane

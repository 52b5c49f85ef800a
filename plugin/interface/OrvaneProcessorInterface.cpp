/*
 * Defines the interface's destructor here, with the default behaviour.
 */
#include "plugin/interface/OrvaneProcessorInterface.h"

namespace orvane
{

OrvaneProcessorInterface::~OrvaneProcessorInterface() = default;
} // namespace orvane

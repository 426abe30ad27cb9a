// The user's decimal separator as the engine's number formats take it.
#pragma once

char DecimalSeparator();

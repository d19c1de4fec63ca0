#pragma once
// The coded item tree steps shared by the department, bank and employee imports.

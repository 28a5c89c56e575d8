// The dipole report: the whole output of a Dipol run that computed.
#ifndef DIPOLE_REPORT_H
#define DIPOLE_REPORT_H

namespace dipole {

// Writes the 14 lines of the report from the model's values.
void writeReport();

}  // namespace dipole

#endif

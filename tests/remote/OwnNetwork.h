#pragma once
// Tests that broadcast run in a network of their own: the test starts itself again in a new network namespace
// (`unshare -Urn`, or `unshare -n` as root), where a veth pair carries the addresses below, and reports the
// outcome of that run. Where no namespace can be had the test is skipped with the reason.
#include <QString>
#include <QStringList>

// The master's interface and its addresses: the master, two satellites, and one outside its subnet.
inline const QString kOwnInterface = QStringLiteral("qvs0");
inline const QString kMasterAddress = QStringLiteral("10.77.0.1");
inline const QString kSatelliteAddressA = QStringLiteral("10.77.0.2");
inline const QString kSatelliteAddressB = QStringLiteral("10.77.0.3");
inline const QString kOutsideAddress = QStringLiteral("10.88.0.5");

// *pInside true in the run inside the namespace, with its interfaces set up: the test goes on. False in the
// starting run, which has started the inner run and taken its outcome (a failure, or the skip with its reason);
// the test then ends. Called from a fixture's SetUp.
void EnterOwnNetwork(bool* pInside);

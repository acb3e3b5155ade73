// SPDX-License-Identifier: MIT
// The failure reports the installation flow hands to the sort-order code
// (FailOpen, FailRead, FailWrite), for its own steps and the video step.
#pragma once

#include "sortorder/failure_reports.h"

extern const FileFailureReports InstallerReports;

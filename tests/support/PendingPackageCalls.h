// TEST-ONLY STAND-INS, to be deleted when the package filter
// (ChkFilterArg_pkg) and the multi-image selection (IsCondi_match,
// GetMultiFdFileName) are merged: they let the host build link the package
// code that calls them.
//
// ChkFilterArg_pkg records its calls and answers what the test set.
// GetMultiFdFileName answers "" (no selection ran). IsCondi_match stops
// the process naming itself: no test may depend on a selection that is
// not there.
#pragma once

extern int gPendingChkFilterArgPkgCalls;
extern bool gPendingChkFilterArgPkgResult;

/*
 * Reads the qrx_bhotb.dat database, from the program's folder unless another folder is given, and
 * returns no result on success, otherwise a message for the failure code with the caption
 * "Erreur".
 */
#include "tn_bho_tb.h"

namespace {

const char* FailureText(std::int32_t code) {
  switch (code) {
    case kBhoCannotOpen: return "Fichier qrx_bhotb.dat introuvable";
    case kBhoReadFailed: return "Erreur de lecteur fichier qrx_bhotb.dat";
    default: return "Trop de données dans qrx_bhotb.dat";  // kBhoTooMany, the last failure there is
  }
}

}  // namespace

TLoadResult LoadBhoDatabase() { return LoadBhoDatabaseFrom(ProgramFolder()); }

TLoadResult LoadBhoDatabaseFrom(const std::string& folder) {
  const std::int32_t code = ReadBhoFile(folder + "qrx_bhotb.dat");
  if (code == kBhoReadOk) return std::nullopt;
  return TLoadFailure{FailureText(code), "Erreur"};
}

/*
 * Computes SHA-1 digests of program files, one file at a time.
 */
#include "setup/hash_file.h"

#include "core/util/file_sha1.h"

Sha1Digest HashFile(std::string_view path) {
  // Zeroed first, because this is what a failed read returns.
  Sha1Digest digest{};
  CFileSha1 sha1;
  if (!sha1.DigestFile(path)) return digest;
  sha1.Finish();
  sha1.CopyDigest(digest.data());
  return digest;
}

void HashRuleFiles(const std::string& program, const std::string& parent, Sha1Digest* program_digest,
                   Sha1Digest* parent_digest) {
  *program_digest = HashFile(program);
  *parent_digest = HashFile(parent);
}

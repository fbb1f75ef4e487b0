// Why a download ended with -1: for the log and for the install flow's choice of message.
#pragma once

enum class DownloadFailure {
  None,
  NoLength,        // no answer, no usable length (none, zero, beyond the bound), or a refused redirect
  ErrorStatus,     // the server answered the length probe with an error status
  CannotOpenFile,  // the output file (or the lock that guards its writes) cannot be had
  RangeRefused,    // the server answers ranges with the whole file, another range or another total
  Incomplete,      // the download ended with bytes missing
  Stopped,         // the caller asked it to stop
  EmptyFile,       // the server's file has no bytes (length 0): there is nothing to install
  // The secure connection failed; the server was never heard, so nothing is known of its length.
  CertificateUntrusted,  // the server's certificate does not lead to a trusted one
  CertificateNameMismatch,  // the certificate is trusted but names another host
  TlsHandshake,          // no secure connection could be agreed (protocol, ciphers, not TLS at all)
  FileChanged,    // the file changed on the server again after the download started over once
  EncodedAnswer,  // the server sends the file encoded (Content-Encoding), not its bytes as they are
  // The output file does not take the bytes; those written before stay for a later run.
  DiskFull,      // no room left on its disk (or the user's quota), or too little for the rest
  FileTooLarge,  // its file system holds no file that large (FAT32: 4 GiB)
  WriteError,    // any other write failure (the system's code says which)
};

// A short English name, for log lines.
const char* describe(DownloadFailure failure);

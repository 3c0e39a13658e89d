// Verifies a drivesign signature on a Node.js server with PKI.js (npm
// package pkijs, pinned): over exactly the bytes that were signed, with the
// signer's certificate issued by a certification authority you trust and
// valid at the signing time. A self-made certificate under the signer's name
// is refused.
//
//   node verify.mjs TEXT_FILE SIGNATURE.p7s CA.pem
//
// prints the signer and exits 0 when the signature is valid, prints the
// reason on standard error and exits 1 when it is not.
import { webcrypto } from 'node:crypto';
import { readFileSync } from 'node:fs';
import * as pkijs from 'pkijs';

pkijs.setEngine('node', new pkijs.CryptoEngine({ name: 'node', crypto: webcrypto }));

const SIGNING_TIME = '1.2.840.113549.1.9.5';
const COMMON_NAME = '2.5.4.3';
const ORGANIZATION = '2.5.4.10';

/** The certificates of a PEM text. */
export function certificatesFromPem(pem) {
  const blocks = pem.match(/-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----/g) ?? [];
  return blocks.map((block) => {
    const base64 = block.replace(/-----(BEGIN|END) CERTIFICATE-----|\s/g, '');
    return pkijs.Certificate.fromBER(Buffer.from(base64, 'base64'));
  });
}

function nameValue(name, type) {
  return name.typesAndValues.findLast((entry) => entry.type === type)?.value.valueBlock.value ?? null;
}

/**
 * Verifies signature (DER bytes) over data (the bytes that were signed)
 * against the trusted CA certificates. Resolves with { valid: true, signer:
 * { name, organization, serial }, signingTime } or { valid: false, reason }.
 */
export async function verifySignature(data, signature, trustedCertificates) {
  let signedData;
  try {
    const contentInfo = pkijs.ContentInfo.fromBER(signature);
    if (contentInfo.contentType !== pkijs.ContentInfo.SIGNED_DATA) throw new Error('not SignedData');
    signedData = new pkijs.SignedData({ schema: contentInfo.content });
  } catch {
    return { valid: false, reason: 'not a CMS (PKCS#7) signature' };
  }
  if (signedData.signerInfos.length !== 1 || signedData.encapContentInfo.eContent) {
    return { valid: false, reason: 'not a detached signature with one signer' };
  }
  // The certificates are checked at the signing time the signature claims
  // (the signer's own clock; timestamp signatures on arrival where it matters).
  const signingTimeAttribute = signedData.signerInfos[0].signedAttrs?.attributes
    .find((attribute) => attribute.type === SIGNING_TIME);
  const signingTime = signingTimeAttribute?.values[0]?.toDate();
  if (!signingTime) return { valid: false, reason: 'the signature carries no signing time' };
  try {
    const result = await signedData.verify({
      signer: 0,
      data: data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength),
      trustedCerts: trustedCertificates,
      checkChain: true,
      checkDate: signingTime,
      extendedMode: true,
    });
    if (!result.signatureVerified || !result.signerCertificateVerified) {
      return { valid: false, reason: result.message || 'the signature does not verify' };
    }
    const certificate = result.signerCertificate;
    return {
      valid: true,
      signer: {
        name: nameValue(certificate.subject, COMMON_NAME),
        organization: nameValue(certificate.subject, ORGANIZATION),
        serial: Buffer.from(certificate.serialNumber.valueBlock.valueHexView).toString('hex').toUpperCase(),
      },
      signingTime: signingTime.toISOString(),
    };
  } catch (error) {
    return { valid: false, reason: error.message || String(error) };
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [textPath, signaturePath, caPath] = process.argv.slice(2);
  if (!caPath) {
    console.error('usage: node verify.mjs TEXT_FILE SIGNATURE.p7s CA.pem');
    process.exit(2);
  }
  const result = await verifySignature(readFileSync(textPath), readFileSync(signaturePath),
    certificatesFromPem(readFileSync(caPath, 'utf8')));
  if (result.valid) {
    console.log(`valid: signed by ${result.signer.name} (${result.signer.organization}), serial ${result.signer.serial}, at ${result.signingTime}`);
  } else {
    console.error(`not valid: ${result.reason}`);
  }
  process.exit(result.valid ? 0 : 1);
}

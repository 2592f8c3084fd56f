// The work kept in the browser's IndexedDB.

const kStore = 'work';
function database() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('quillrow-maker', 1);
    request.onupgradeneeded = () => request.result.createObjectStore(kStore);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}
// One transaction; it rejects when the browser refuses it, an abort
// (a full quota) included, so a refused save never stalls the next.
export async function stored(action) {
  const db = await database();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(kStore, 'readwrite');
      const request = action(tx.objectStore(kStore));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error || request.error);
      tx.onabort = () => reject(tx.error || new Error('the browser did not keep it'));
    });
  } finally {
    db.close();
  }
}

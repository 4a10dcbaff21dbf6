/** The main view the page shows. */
export type Screen = 'home' | 'scanning' | 'results' | 'trash';

import { fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n';
import { ConfirmMoveModal } from './ConfirmMoveModal';
import { EmptyTrashModal } from './EmptyTrashModal';
import { GuideModal } from './GuideModal';
import { UndoToast } from './UndoToast';
import { photo } from '../testing/fixtures';

vi.mock('../shell', () => import('../test/fakeShell'));

describe('ConfirmMoveModal', () => {
  // Sizes 1 kB, 2 kB and 3 kB.
  const photos = [photo(0), photo(1), photo(2)];

  it('pulls photos out of the batch and back, with count, size, hint and button following', () => {
    const onConfirm = vi.fn();
    render(<ConfirmMoveModal photos={photos} onCancel={vi.fn()} onConfirm={onConfirm} />);
    const dialog = screen.getByRole('dialog', { name: 'Move these 3 photos to the trash?' });
    expect(within(dialog).getByText('Review them below. 6 kB will be freed once you empty the trash.')).toBeInTheDocument();
    expect(within(dialog).getByText('Click any photo to keep it out of this batch.')).toBeInTheDocument();

    const cell = (i: number) => screen.getByTitle(`/photos/img${i}.jpg`);
    fireEvent.click(cell(1));
    expect(cell(1)).toHaveClass('review-cell', 'excluded');
    expect(cell(1)).toHaveAttribute('aria-pressed', 'false');
    expect(cell(1).querySelector('.review-mark')).toHaveTextContent('↺');
    expect(cell(0).querySelector('.review-mark')).toHaveTextContent('✕');
    expect(screen.getByText('Review them below. 4 kB will be freed once you empty the trash.')).toBeInTheDocument();
    expect(screen.getByText('1 photo pulled out of this batch. Click it again to put it back.')).toBeInTheDocument();

    fireEvent.click(cell(0));
    fireEvent.click(cell(2));
    expect(screen.getByRole('dialog', { name: 'Move these 0 photos to the trash?' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Move 0 photos' })).toBeDisabled();

    fireEvent.click(cell(2));
    fireEvent.click(cell(0));
    expect(screen.getByText('Review them below. 4 kB will be freed once you empty the trash.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Move 2 photos' }));
    expect(onConfirm).toHaveBeenCalledWith(['/photos/img0.jpg', '/photos/img2.jpg']);
  });

  it('uses the singular texts for one photo', () => {
    render(<ConfirmMoveModal photos={[photo(0)]} onCancel={vi.fn()} onConfirm={vi.fn()} />);
    expect(screen.getByRole('dialog', { name: 'Move this photo to the trash?' })).toHaveTextContent('Review it below.');
    expect(screen.getByRole('button', { name: 'Move 1 photo' })).toBeEnabled();
  });
});

// Each modal takes the focus on one button and closes by Escape and by a click on its veil, not on itself.
it.each([
  ['confirm-move', (close: () => void) => <ConfirmMoveModal photos={[photo(0)]} onCancel={close} onConfirm={vi.fn()} />, 'Cancel'],
  ['empty-trash', (close: () => void) => <EmptyTrashModal count={1} size="3 kB" onCancel={close} onConfirm={vi.fn()} />, 'Cancel'],
  ['guide', (close: () => void) => <GuideModal onClose={close} />, 'Got it'],
])('the %s modal: focus, Escape, veil', (_, make, focused) => {
  const close = vi.fn();
  const { unmount } = render(make(close));
  expect(document.activeElement).toBe(screen.getByRole('button', { name: focused }));
  fireEvent.click(screen.getByRole('dialog'));
  expect(close).not.toHaveBeenCalled();
  fireEvent.click(screen.getByRole('presentation'));
  expect(close).toHaveBeenCalledTimes(1);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(close).toHaveBeenCalledTimes(2);
  fireEvent.keyDown(window, { key: 'Enter' });
  expect(close).toHaveBeenCalledTimes(2);
  unmount();
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(close).toHaveBeenCalledTimes(2);
});

it('the empty-trash modal says what goes and confirms', () => {
  const onConfirm = vi.fn();
  render(<EmptyTrashModal count={1} size="3 kB" onCancel={vi.fn()} onConfirm={onConfirm} />);
  expect(screen.getByRole('dialog', { name: 'Delete for good?' })).toHaveTextContent(
    '1 photo (3 kB) will be deleted permanently. This cannot be undone.',
  );
  fireEvent.click(screen.getByRole('button', { name: 'Delete permanently' }));
  expect(onConfirm).toHaveBeenCalled();
});

it('the guide lists its three steps in order', () => {
  render(<GuideModal onClose={vi.fn()} />);
  const steps = [...document.querySelectorAll('.guide-steps li')].map((li) => [
    li.querySelector('.guide-num')?.textContent,
    li.querySelector('b')?.textContent,
  ]);
  expect(steps).toEqual([
    ['1', 'Choose a folder'],
    ['2', 'Decide what stays'],
    ['3', 'Nothing vanishes'],
  ]);
  expect(document.querySelector('.guide-privacy')).toHaveTextContent('No account. Your photos never leave this computer.');
});

it('the toast counts the move and undoes it', () => {
  const onUndo = vi.fn();
  render(<UndoToast count={1} onUndo={onUndo} />);
  expect(screen.getByRole('status')).toHaveTextContent('1 photo moved to trash');
  fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
  expect(onUndo).toHaveBeenCalled();
});
